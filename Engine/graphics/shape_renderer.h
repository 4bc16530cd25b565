#pragma once
// The SLP frame renderer: draws frames of SLP images (shape.h) into 8-bit surfaces given as row
// pointer tables with per-row drawable spans, and fills clipped horizontal lines. Every parameter
// lives in one process-wide block that the setters fill; a draw then takes only the frame.
//
// Command stream of a row (one command byte b, then what follows it):
//   low 2 bits 00      copy run of b >> 2 columns, that many data bytes
//   low 2 bits 01      skip run of b >> 2 columns
//   low nibble 2       long copy run of (b >> 4) * 256 + next byte columns, then the data bytes
//   low nibble 3       long skip run, counted the same way
//   low nibble 6       player-colour run of b >> 4 columns (0: the next byte), then data bytes
//   low nibble 7       fill run, counted as above, then one colour byte
//   low nibble A       player-colour fill, counted as above, then one byte
//   low nibble B       shadow run, counted as above: remaps what is already there
//   low nibble F       end of row
//   0x0E / 0x1E        the next command draws only unmirrored / only mirrored
//   0x2E / 0x3E        player colour 1 / 2 for the rest of the row
//   0x4E / 0x5E        one / next-byte columns in outline colour 1
//   0x6E / 0x7E        one / next-byte columns in outline colour 2
//   0x8E               spaced run: m = next byte, then m data bytes over 2m - 1 columns; data byte
//                      i goes to the run's column 2i, the columns between keep their pixels
//   0x9E .. 0xFE       invalid: the row ends there
//
// Rows are clipped against the spans of their surface row, intersected with the clip rectangle,
// and every run is cut to the row's drawn extent; the command stream is read only inside the
// image. A row whose extent lies inside one span is decoded without span tests.
//
// Dithering: a pixel's lane is its destination address modulo 4, a row's phase its surface row
// modulo 4; a dithered write of v gives (v AND byte lane of the phase's and-mask) OR byte lane of
// the phase's value.
#include <cstddef>
#include <cstdint>

struct VOK_Span_Node;
struct VOK_Shape_Outline;
struct VOK_Shape_Draw_Form;

namespace VOK_SLP_Renderer {

// The process-wide parameter block. The dither masks start as the defaults (and-mask 0x00FF00FF
// for even rows, 0xFF00FF00 for odd rows, values 0), everything else at zero.
struct Parameters {
    uint8_t** rows = nullptr;
    VOK_Span_Node* const* span_heads = nullptr;
    VOK_Span_Node* const* span_tails = nullptr;
    int32_t clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
    const uint8_t* shadow_table = nullptr;
    uint32_t dither_and[4] = {0x00FF00FFu, 0xFF00FF00u, 0x00FF00FFu, 0xFF00FF00u};
    uint32_t dither_or[4] = {0, 0, 0, 0};
    uint32_t player_colour_1 = 0, player_colour_2 = 0, player_colour = 0; // byte in all four lanes
    uint32_t outline_colour_1 = 0, outline_colour_2 = 0;
    uint32_t outline_flags = 0; // bit 0 colour 1, bit 1 colour 2
    const VOK_Shape_Outline* mask = nullptr;
    int32_t mask_x = 0, mask_top = 0, mask_bottom = -1;
};
extern Parameters parameters;

inline constexpr uint32_t default_and_even = 0x00FF00FFu;
inline constexpr uint32_t default_and_odd = 0xFF00FF00u;

// Phases 0 and 2 take the even pair, 1 and 3 the odd pair.
void set_dither_masks(uint32_t and_even, uint32_t value_even, uint32_t and_odd, uint32_t value_odd);
// And-masks of phases 0..3, then values of phases 0..3.
void set_dither_mask_table(const uint32_t table[8]);
void set_default_dither_masks();
// The target of every later draw and fill. The caller keeps the surface locked while drawing;
// clip rows must have entries in the three tables.
void set_surface(uint8_t** rows, VOK_Span_Node* const* span_heads, VOK_Span_Node* const* span_tails,
                 int clip_left, int clip_top, int clip_right, int clip_bottom);
// The current colour and both selectable colours become the colour.
void set_player_colour(int colour);
void set_player_colours(int colour_1, int colour_2);
int get_player_colour();
int get_player_colour_1();
int get_player_colour_2();
void set_outline_colours(int colour_1, int colour_2);
void set_outline_flags(int enable_1, int enable_2);
void set_shadow_table(const uint8_t* table);
const uint8_t* get_shadow_table();

// Fills columns x1 .. x2 (either order) of row y with the colour, clipped to the clip rectangle
// and the row's spans; never dithered.
void fill_span(int x1, int x2, int y, int colour);

// Flag bits of draw_frame.
inline constexpr int draw_dithered = 1;
inline constexpr int draw_mirrored = 2;

// Draws one frame with its column 0, row 0 at (x, y). The offsets are the frame record's; every
// read stays below image_size.
void draw_frame(const uint8_t* image, size_t image_size, int x, int y, int width, int height,
                uint32_t command_table_offset, uint32_t outline_table_offset, int flags);

// Draws a frame from its drawing form (shape_draw_form.h) exactly as draw_frame draws it from the
// image the form was built from, without reading a command.
void draw_form(const VOK_Shape_Draw_Form& form, int x, int y, int flags);

// The mask of later masked draws: the outline's rows cover y .. y + height - 1, its ranges moved
// right by x. The outline must outlive the masked draws.
void set_mask_spans(const VOK_Shape_Outline* outline, int x, int y);
// Draws only the frame's outline commands (of enabled colours), only inside the mask, never
// dithered, ignoring the surface's spans.
void draw_frame_masked(const uint8_t* image, size_t image_size, int x, int y, int width, int height,
                       uint32_t command_table_offset, uint32_t outline_table_offset, int flags);

// One command of a frame row: its byte, the columns it covers and the data bytes that follow its
// count bytes.
struct Command {
    unsigned byte = 0;
    int columns = 0;
    size_t data = 0;
};
// Reads the command at *stream with its count bytes (never past end) and checks that its data lies
// before end; moves *stream to the data. The end of row reads as a command of no columns. False for
// an invalid command or one cut off by the end, leaving *stream where it was.
bool read_command(const uint8_t** stream, const uint8_t* end, Command* out);
// Reads the command at *stream (not past end), moves *stream past it and its bytes, and gives the
// columns it covers; -1 for the end of row, an invalid command or one cut off by the end.
int measure_command(const uint8_t** stream, const uint8_t* end);

} // namespace VOK_SLP_Renderer
