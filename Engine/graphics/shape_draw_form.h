#pragma once
// The drawing form of one SLP frame: its command stream decoded once into per-row pieces that the
// renderer lays down without reading a command (VOK_SLP_Renderer::draw_form). The command stream
// stays the file format and the source of truth; a shape builds a frame's form on the frame's
// first draw, keeps it, and frees it with its image (shape.h).
//
// A row holds two kinds of piece, in frame columns, already cut to the row's drawn extent and to
// where the stream would stop drawing (end of row, an invalid command, data cut off by the end of
// the image, a run that leaves the extent):
// - segments: a stretch of columns with a pixel byte each and two bit masks. A drawn bit says that
//   the column takes its byte, a player bit that the row's first player colour is ORed into it.
//   Copies, fills, player-colour runs in colour 1 and spaced runs that draw both ways land here;
//   short gaps between them are kept inside the segment as undrawn columns, so that a typical row
//   is one segment laid down 8 columns at a time.
// - runs: what depends on the draw or on its direction: shadows (drawn only with a shadow table),
//   outline columns (drawn only when their colour is enabled), player colour 2, long fills (kept as
//   one byte rather than expanded), and every command that a gate (0x0E, 0x1E) keeps to one
//   direction, with the directions it draws in.
// Every column is written by at most one piece of a draw's direction, so pieces may be laid in any
// order.
//
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct VOK_Shape_Draw_Form {
    struct Segment {
        uint16_t column; // first frame column
        uint16_t length; // columns, at least 1
        uint32_t at;     // pixel pool offset (and mask bit) of the first column: a multiple of 8,
                         // with the pool padded by undrawn columns to a multiple of 8
    };
    enum Run_Kind : uint8_t {
        run_copy,        // data bytes
        run_player,      // data bytes ORed with the player colour
        run_fill,        // one byte in every column
        run_player_fill, // one byte ORed with the player colour
        run_shadow,      // remaps what is there through the shadow table
        run_outline_1,   // outline colour 1 when enabled
        run_outline_2,   // outline colour 2 when enabled
        run_spaced,      // data byte i at the run's column 2i
    };
    // Direction bits of a run.
    static constexpr uint8_t forward = 1, mirrored = 2;
    struct Run {
        uint16_t column;
        uint16_t length; // columns covered, at least 1
        uint8_t kind;
        uint8_t directions; // forward, mirrored or both
        uint8_t colour;     // player runs: 1 or 2
        uint8_t unused = 0;
        uint32_t at; // pixel pool offset of the data bytes or of the one byte
    };
    // Row r's pieces are segments rows[r].segment .. rows[r + 1].segment - 1 and the same for runs,
    // each in column order. A row without pieces draws nothing.
    struct Row {
        uint32_t segment;
        uint32_t run;
    };

    int32_t width = 0;
    int32_t height = 0;
    std::vector<Row> rows; // height + 1
    std::vector<Segment> segments;
    std::vector<Run> runs;
    // The pixel pool (segment pixels and run data; 8 bytes spare), then from mask_at the masks: two
    // bytes per 8 pixels of the pool, side by side so that one read gives both. Byte 2k holds in
    // bit j whether pixel 8k + j is drawn, byte 2k + 1 whether it takes the player colour; 4 bytes
    // spare. One array, as small frames are many and each array costs its own bookkeeping.
    std::vector<uint8_t> bytes;
    uint32_t mask_at = 0;
    const uint8_t* pixels() const { return bytes.data(); }
    const uint8_t* masks() const { return bytes.data() + mask_at; }

    // Bytes this form holds, its vectors' contents included.
    size_t memory_bytes() const;

    // Decodes the frame whose 32-byte record lies at frame_record inside the image. Null when the
    // frame's size is outside the loader's limits, its row tables do not lie inside the image, or
    // the form would take more than max_bytes (it stops as soon as it knows, so that a small image
    // of short fills cannot make it allocate many times its size). A row whose commands start
    // outside the image draws nothing, as in the stream renderer.
    static std::unique_ptr<VOK_Shape_Draw_Form>
    build(const uint8_t* image, size_t image_size, const uint8_t* frame_record, size_t max_bytes = SIZE_MAX);
};
