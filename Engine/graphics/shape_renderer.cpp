#include "Engine/graphics/shape_renderer.h"

#include "Engine/graphics/shape.h"
#include "Engine/graphics/shape_draw_form.h"
#include "Engine/graphics/shape_pixel_ops.h"
#include "Engine/graphics/span_list.h"
#include "Platform/byte_order.h"

#include <algorithm>
#include <type_traits>

namespace VOK_SLP_Renderer {

Parameters parameters;

namespace {

using namespace slp_pixel_ops;

// Frames are at most this wide and tall, and drawn no further than this from the surface, so
// that column arithmetic never overflows.
constexpr int max_frame_extent = 1 << 16;
constexpr int max_position = 1 << 29;

// The current drawable range of a row: a span node intersected with the clip columns. Forward
// draws step to the right, mirrored draws to the left; a range that leaves the clip ends the walk.
struct Span_Cursor {
    const VOK_Span_Node* node;
    int clip_left, clip_right;
    int lo = 0, hi = -1;

    Span_Cursor(const VOK_Span_Node* start, int cl, int cr, bool backwards)
        : node(start), clip_left(cl), clip_right(cr) {
        if (backwards)
            settle_back();
        else
            settle_forward();
    }
    bool valid() const { return node != nullptr; }
    void settle_forward() {
        while (node && node->last_x < clip_left)
            node = node->next;
        if (node && node->first_x > clip_right) node = nullptr;
        if (node) {
            lo = std::max(node->first_x, clip_left);
            hi = std::min(node->last_x, clip_right);
        }
    }
    void settle_back() {
        while (node && node->first_x > clip_right)
            node = node->prev;
        if (node && node->last_x < clip_left) node = nullptr;
        if (node) {
            lo = std::max(node->first_x, clip_left);
            hi = std::min(node->last_x, clip_right);
        }
    }
    void forward() {
        node = node->next;
        settle_forward();
    }
    void back() {
        node = node->prev;
        settle_back();
    }
};

// The ranges of one mask row (between two markers), moved by the mask x and clipped.
struct Mask_Cursor {
    const VOK_Outline_Range* cur;
    const VOK_Outline_Range* begin; // first range of the row
    const VOK_Outline_Range* end;   // one past the last
    int64_t shift;
    int clip_left, clip_right;
    int lo = 0, hi = -1;

    Mask_Cursor(const VOK_Outline_Range* b, const VOK_Outline_Range* e, int64_t x, int cl, int cr,
                bool backwards)
        : cur(backwards ? e - 1 : b), begin(b), end(e), shift(x), clip_left(cl), clip_right(cr) {
        if (backwards)
            settle_back();
        else
            settle_forward();
    }
    bool valid() const { return cur != nullptr; }
    int64_t first(const VOK_Outline_Range* r) const { return shift + r->first_x; }
    int64_t last(const VOK_Outline_Range* r) const { return shift + r->last_x; }
    void take() {
        lo = static_cast<int>(std::max<int64_t>(first(cur), clip_left));
        hi = static_cast<int>(std::min<int64_t>(last(cur), clip_right));
    }
    void settle_forward() {
        while (cur < end && last(cur) < clip_left)
            ++cur;
        if (cur >= end || first(cur) > clip_right)
            cur = nullptr;
        else
            take();
    }
    void settle_back() {
        while (cur >= begin && first(cur) > clip_right)
            --cur;
        if (cur < begin || last(cur) < clip_left)
            cur = nullptr;
        else
            take();
    }
    void forward() {
        ++cur;
        settle_forward();
    }
    void back() {
        --cur;
        settle_back();
    }
};

// One row being drawn.
struct Row {
    uint8_t* pixels; // the surface row
    int first, last; // the row's drawn extent on the surface
    uint32_t mask;   // the row phase's and-mask and value (all ones and 0 when not dithered)
    uint32_t value;
};

// A range that is never left: the fast path, where the whole extent lies inside one span.
struct No_Cursor {};

// Draws columns p .. p + n - 1 (forward) or p - n + 1 .. p (mirrored) of a run, cut to the row's
// extent and, with a cursor, to its drawable ranges. op(first pixel, index of that pixel in the
// run, pixel count) writes one piece; the first pixel is the leftmost forward, the rightmost
// mirrored. False when nothing further right (forward) or left (mirrored) can be drawn.
template <bool Mirrored, class Cursor, class Op>
inline bool emit(const Row& row, Cursor& S, int p, int n, Op&& op) {
    if constexpr (std::is_same_v<Cursor, No_Cursor>) {
        if constexpr (!Mirrored) {
            if (p + n - 1 > row.last) {
                if (p <= row.last) op(row.pixels + p, 0, row.last - p + 1);
                return false;
            }
        } else {
            if (p - n + 1 < row.first) {
                if (p >= row.first) op(row.pixels + p, 0, p - row.first + 1);
                return false;
            }
        }
        op(row.pixels + p, 0, n);
        return true;
    } else {
        bool more = true;
        if constexpr (!Mirrored) {
            int lo = p, hi = p + n - 1;
            if (hi > row.last) {
                hi = row.last;
                more = false;
            }
            while (lo <= hi) {
                if (hi < S.lo) // in the gap before the range
                    break;
                if (lo > S.hi) {
                    S.forward();
                    if (!S.valid()) return false;
                    continue;
                }
                const int a = std::max(lo, S.lo), b = std::min(hi, S.hi);
                op(row.pixels + a, a - p, b - a + 1);
                if (hi <= S.hi) break;
                S.forward();
                if (!S.valid()) return false;
                lo = b + 1;
            }
        } else {
            int lo = p - n + 1, hi = p;
            if (lo < row.first) {
                lo = row.first;
                more = false;
            }
            while (lo <= hi) {
                if (lo > S.hi) // in the gap right of the range
                    break;
                if (hi < S.lo) {
                    S.back();
                    if (!S.valid()) return false;
                    continue;
                }
                const int a = std::max(lo, S.lo), b = std::min(hi, S.hi);
                op(row.pixels + b, p - b, b - a + 1);
                if (lo >= S.lo) break;
                S.back();
                if (!S.valid()) return false;
                hi = a - 1;
            }
        }
        return more;
    }
}

// Pieces of runs, as emit hands them over.
template <bool Mirrored> inline uint8_t* leftmost(uint8_t* d, int n) {
    return Mirrored ? d - n + 1 : d;
}

// ---- the one reading of a command byte
//
// What each command byte is, where its count comes from and which bytes follow it. Every reader of
// the stream takes its counts from here: read_command, the row decoders and the scratch decoder's
// look-up table.

using Form = VOK_Shape_Draw_Form;
// The drawing kinds come first, in the order of the drawing form's run kinds.
enum Command_Kind : uint8_t {
    ck_copy = Form::run_copy,
    ck_player = Form::run_player,
    ck_fill = Form::run_fill,
    ck_player_fill = Form::run_player_fill,
    ck_shadow = Form::run_shadow,
    ck_outline_1 = Form::run_outline_1,
    ck_outline_2 = Form::run_outline_2,
    ck_spaced = Form::run_spaced,
    ck_skip,
    ck_only_unmirrored,
    ck_only_mirrored,
    ck_colour_1,
    ck_colour_2,
    ck_end,
    ck_invalid,
};
enum Count_Source : uint8_t {
    count_in_byte, // the layout's count
    count_nibble,  // b >> 4, or the next byte when that is 0
    count_long,    // (b >> 4) * 256 + the next byte
    count_next,    // the next byte
    count_spaced,  // 2m - 1 with m the next byte
};
enum Data_Size : uint8_t { data_none, data_count, data_one, data_spaced };
struct Command_Layout {
    uint8_t kind = ck_invalid;
    uint8_t count = 0; // with count_in_byte and count_nibble: b's own count
    uint8_t source = count_in_byte;
    uint8_t data = data_none;
};
struct Command_Table {
    Command_Layout entry[256];
    constexpr Command_Table() : entry() {
        for (unsigned b = 0; b < 256; ++b) {
            Command_Layout& c = entry[b];
            const unsigned low = b & 0x0F;
            if ((b & 3) == 0 || (b & 3) == 1) {
                c = {uint8_t((b & 3) ? ck_skip : ck_copy), uint8_t(b >> 2), count_in_byte,
                     uint8_t((b & 3) ? data_none : data_count)};
            } else if (low == 0x2 || low == 0x3) {
                c = {uint8_t(low == 0x2 ? ck_copy : ck_skip), 0, count_long,
                     uint8_t(low == 0x2 ? data_count : data_none)};
            } else if (low == 0x6 || low == 0x7 || low == 0xA || low == 0xB) {
                const uint8_t kind = low == 0x6   ? ck_player
                                     : low == 0x7 ? ck_fill
                                     : low == 0xA ? ck_player_fill
                                                  : ck_shadow;
                const uint8_t data = low == 0x6 ? data_count : low == 0xB ? data_none : data_one;
                c = {kind, uint8_t(b >> 4), count_nibble, data};
            } else if (low == 0xF) {
                c = {ck_end, 0, count_in_byte, data_none};
            } else if (b <= 0x3E) {
                const uint8_t kinds[4] = {ck_only_unmirrored, ck_only_mirrored, ck_colour_1, ck_colour_2};
                c = {kinds[b >> 4], 0, count_in_byte, data_none};
            } else if (b <= 0x7E) {
                c = {uint8_t(b >= 0x6E ? ck_outline_2 : ck_outline_1), 1,
                     uint8_t((b & 0x10) ? count_next : count_in_byte), data_none};
            } else if (b == 0x8E) {
                c = {ck_spaced, 0, count_spaced, data_spaced};
            }
        }
    }
};
constexpr Command_Table command_table;

// Reads the command at *stream as read_command does; also gives its kind.
inline bool next_command(const uint8_t** stream, const uint8_t* end, Command* out, unsigned* kind) {
    const uint8_t* q = *stream;
    if (q >= end) return false;
    const unsigned b = *q++;
    const Command_Layout c = command_table.entry[b];
    if (c.kind == ck_invalid) return false;
    int n = c.count, next = 0;
    if (c.source != count_in_byte && !(c.source == count_nibble && n != 0)) {
        if (q >= end) return false;
        next = *q++;
        n = c.source == count_long     ? int(((b >> 4) << 8) | unsigned(next))
            : c.source == count_spaced ? (next ? 2 * next - 1 : 0)
                                       : next;
    }
    const size_t data = c.data == data_count    ? size_t(n)
                        : c.data == data_one    ? 1
                        : c.data == data_spaced ? size_t(next)
                                                : 0;
    if (static_cast<size_t>(end - q) < data) return false;
    *stream = q;
    *out = Command{b, n, data};
    *kind = c.kind;
    return true;
}

// Lays run columns j .. j + k - 1 of a run of a drawing kind; d is the surface byte of column j,
// data the run's data bytes. colour is the player colour word of player kinds and the outline
// colour of outline kinds (whose enable the caller has checked).
template <bool Mirrored, bool Dithered>
inline void lay_piece(unsigned kind, uint32_t colour, const uint8_t* data, uint8_t* d, int j, int k,
                      uint32_t mask, uint32_t value) {
    const uint32_t effective = Dithered ? ((colour & mask) | value) : colour;
    auto fill = [&](uint32_t word) { fill_run<Dithered>(leftmost<Mirrored>(d, k), k, word); };
    switch (kind) {
    case ck_copy:
        copy_run<Mirrored, Dithered ? copy_masked : copy_plain>(d, data + j, k, mask, value);
        break;
    case ck_player:
        copy_run<Mirrored, Dithered ? copy_masked : copy_or>(d, data + j, k, mask, effective);
        break;
    case ck_fill:
        fill(Dithered ? (repeat4(data[0]) & mask) | value : repeat4(data[0]));
        break;
    case ck_player_fill:
        fill(Dithered ? (repeat4(data[0]) & mask) | effective : repeat4(data[0]) | effective);
        break;
    case ck_shadow:
        if (const uint8_t* table = parameters.shadow_table)
            shadow_run<Dithered>(leftmost<Mirrored>(d, k), k, table, mask, value);
        break;
    case ck_outline_1:
    case ck_outline_2:
        fill(effective);
        break;
    case ck_spaced:
        // Data byte i goes to the run's column 2i; the odd columns keep their pixels.
        for (int i = j & 1; i < k; i += 2) {
            uint8_t* at = Mirrored ? d - i : d + i;
            const uint8_t v = data[(j + i) >> 1];
            *at = Dithered ? static_cast<uint8_t>((v & lane_byte(mask, at)) | lane_byte(value, at)) : v;
        }
        break;
    default:
        break;
    }
}

// Decodes one row. Outline_Only draws nothing but the outline commands (the masked draw).
template <bool Mirrored, bool Dithered, bool Outline_Only, class Cursor>
void decode_row(const Row& row, Cursor& S, const uint8_t* q, const uint8_t* end) {
    const Parameters& P = parameters;
    const uint32_t mask = row.mask, value = row.value;
    uint32_t colour = P.player_colour_1;
    int p = Mirrored ? row.last : row.first;
    auto advance = [&](int n) {
        if constexpr (Mirrored)
            p -= n;
        else
            p += n;
    };
    auto past_extent = [&]() { return Mirrored ? p < row.first : p > row.last; };
    // Draws a run of n columns from p; false when nothing further can be drawn in the row.
    auto draw = [&](unsigned kind, uint32_t word, const uint8_t* data, int n) {
        return emit<Mirrored>(row, S, p, n, [&](uint8_t* d, int j, int k) {
            lay_piece<Mirrored, Dithered>(kind, word, data, d, j, k, mask, value);
        });
    };

    for (;;) {
        Command cmd;
        unsigned kind;
        if (!next_command(&q, end, &cmd, &kind)) return; // an invalid command or one cut off ends the row
        const int n = cmd.columns;
        const uint8_t* const data = q;
        q += cmd.data;
        switch (kind) {
        case ck_end:
            return;
        case ck_only_unmirrored:
        case ck_only_mirrored:
            if ((kind == ck_only_unmirrored) == Mirrored) { // the next command is not for this direction
                const int passed = measure_command(&q, end);
                if (passed < 0) return;
                advance(passed);
                if (past_extent()) return;
            }
            break;
        case ck_colour_1:
        case ck_colour_2:
            colour = kind == ck_colour_1 ? P.player_colour_1 : P.player_colour_2;
            break;
        case ck_skip:
            advance(n);
            if (past_extent()) return;
            break;
        case ck_outline_1:
        case ck_outline_2: {
            const bool second = kind == ck_outline_2;
            if (P.outline_flags & (second ? 2u : 1u)) {
                const uint32_t c = second ? P.outline_colour_2 : P.outline_colour_1;
                if (!draw(kind, c, data, n)) return;
            }
            advance(n);
            if (past_extent()) return;
            break;
        }
        case ck_shadow:
            if (!Outline_Only && P.shadow_table && !draw(kind, 0, data, n)) return;
            advance(n);
            if (past_extent()) return;
            break;
        default: // the runs that draw from the stream: copies, player colours, fills, spaced runs
            if (!Outline_Only && !draw(kind, colour, data, n)) return;
            advance(n);
            break;
        }
    }
}

// ---- rows inside one drawable range
//
// Such a row is first decoded into a scratch row and then laid over the surface in one pass. The
// decoder writes every run as whole 16-byte groups from its start, running on past the run's end:
// the next run starts where this one ends and writes over the excess, so each column ends up with
// the value of the run that covers it. Beside each pixel the scratch keeps whether the row draws
// there (skips and disabled outlines write "not drawn"), and the final pass writes only drawn
// columns, dithered there when the draw is. This trades the many branches of run lengths and
// alignments for a few extra stores into a buffer that stays in the cache. Nothing reaches the
// surface before the row has been decoded whole, so anything out of the common way (spaced runs,
// gates, invalid commands, the last bytes of the image) leaves the row to the general decoder.

constexpr int scratch_width = 2048; // wider extents take the general decoder
constexpr int scratch_slack = 32;   // room for the groups that run past either end
alignas(64) uint8_t scratch_pixels[scratch_width + 2 * scratch_slack];
alignas(64) uint8_t scratch_drawn[scratch_width + 2 * scratch_slack];

// What the decoder makes of a command, from its low nibble where that says all.
// Per command kind (Command_Kind, up to ck_skip): the data bytes taken as pixels, the first data
// byte taken in all lanes, and drawn or not.
constexpr uint64_t all = ~uint64_t(0);
constexpr uint64_t kind_data[ck_skip + 1] = {all, all, 0, 0, 0, 0, 0, 0, 0};
constexpr uint64_t kind_fill[ck_skip + 1] = {0, 0, all, all, 0, 0, 0, 0, 0};
constexpr uint64_t kind_drawn[ck_skip + 1] = {all, all, all, all, all, all, all, all, 0};

// The common commands decoded by one look-up of their byte: count (bits 0-7), bytes taken
// including the command byte (8-15), kind (16-23). Bit 31 marks the others: runs longer than one
// 16-byte group, counts in the next byte, shadows, the extended commands and the end of row.
constexpr uint32_t scratch_other = 1u << 31;
struct Scratch_Table {
    uint32_t entry[256];
    constexpr Scratch_Table() : entry() {
        for (unsigned b = 0; b < 256; ++b) {
            const Command_Layout c = command_table.entry[b];
            const bool own_count = c.source == count_in_byte || (c.source == count_nibble && c.count != 0);
            const bool quick = c.kind == ck_copy || c.kind == ck_skip || c.kind == ck_player ||
                               c.kind == ck_fill || c.kind == ck_player_fill;
            const unsigned data = c.data == data_count ? c.count : c.data == data_one ? 1 : 0;
            entry[b] = quick && own_count && c.count <= 16
                           ? c.count | ((1 + data) << 8) | (unsigned(c.kind) << 16)
                           : scratch_other;
        }
    }
};
constexpr Scratch_Table scratch_table;

// Decodes a row of width w (columns 0 .. w - 1 of the extent, row pointing at column 0) into the
// scratch. True with the decoded columns ([0, covered) forward, [covered, w) mirrored); false
// when the row is to be left to the general decoder.
template <bool Mirrored>
bool scratch_row(const uint8_t* q, const uint8_t* end, const uint8_t* row, int w, int& covered) {
    const Parameters& P = parameters;
    uint8_t* const T = scratch_pixels + scratch_slack;
    uint8_t* const K = scratch_drawn + scratch_slack;
    const uint8_t* const shadow = P.shadow_table;
    const unsigned outline_flags = P.outline_flags;
    const uint64_t colour_1 = wide(P.player_colour_1), colour_2 = wide(P.player_colour_2);
    uint64_t kind_or[ck_skip + 1] = {
        0, colour_1, 0, colour_1, 0, wide(P.outline_colour_1), wide(P.outline_colour_2), 0, 0};
    int i = Mirrored ? w - 1 : 0;
    // Writes one 16-byte group of kind k from data bytes s at columns i + j (forward) or i - j.
    auto group = [&](unsigned k, const uint8_t* s, int j) {
        const uint64_t x0 = plat_load_le64(s), x1 = plat_load_le64(s + 8);
        const uint64_t spread = (x0 & 0xFF) * 0x0101010101010101ull;
        const uint64_t data = kind_data[k], fill = kind_fill[k], o = kind_or[k], drawn = kind_drawn[k];
        const uint64_t w0 = (x0 & data) | (spread & fill) | o, w1 = (x1 & data) | (spread & fill) | o;
        if constexpr (Mirrored) {
            plat_store_le64(T + i - j - 7, __builtin_bswap64(w0));
            plat_store_le64(T + i - j - 15, __builtin_bswap64(w1));
            plat_store_le64(K + i - j - 7, drawn);
            plat_store_le64(K + i - j - 15, drawn);
        } else {
            plat_store_le64(T + i + j, w0);
            plat_store_le64(T + i + j + 8, w1);
            plat_store_le64(K + i + j, drawn);
            plat_store_le64(K + i + j + 8, drawn);
        }
    };
    for (;;) {
        if (end - q < 32) return false;
        const unsigned b = *q;
        const uint32_t e = scratch_table.entry[b];
        if (!(e & scratch_other)) [[likely]] {
            const int n = static_cast<int>(e & 0xFF);
            group(e >> 16, q + 1, 0);
            q += (e >> 8) & 0xFF;
            if (n >= (Mirrored ? i + 1 : w - i)) {
                covered = Mirrored ? 0 : w;
                return true;
            }
            i = Mirrored ? i - n : i + n;
            continue;
        }
        Command cmd;
        unsigned k;
        if (!next_command(&q, end, &cmd, &k)) return false;
        const int n = cmd.columns;
        switch (k) {
        case ck_end:
            covered = Mirrored ? i + 1 : i;
            return true;
        case ck_colour_1:
        case ck_colour_2:
            kind_or[ck_player] = kind_or[ck_player_fill] = k == ck_colour_1 ? colour_1 : colour_2;
            continue;
        case ck_shadow:
            if (!shadow) k = ck_skip;
            break;
        case ck_outline_1:
        case ck_outline_2:
            if (!(outline_flags & (k == ck_outline_2 ? 2u : 1u))) k = ck_skip;
            break;
        case ck_only_unmirrored:
        case ck_only_mirrored:
        case ck_spaced:
            return false;
        default:
            break;
        }
        const uint64_t data = kind_data[k];
        if (data && end - q < n + 16) return false;
        const int room = Mirrored ? i + 1 : w - i;
        const int nw = std::min(n, room);
        group(k, q, 0);
        for (int j = 16; j < nw; j += 16)
            group(k, data ? q + j : q, j);
        if (k == ck_shadow) {
            for (int j = 0; j < nw; ++j) {
                const int c = Mirrored ? i - j : i + j;
                T[c] = shadow[row[c]];
            }
        }
        q += cmd.data;
        if (n >= room) {
            covered = Mirrored ? 0 : w;
            return true;
        }
        i = Mirrored ? i - n : i + n;
    }
}

// Moves a span or mask cursor to the first range that meets the row's drawn columns first..last,
// walking right for forward draws and left for mirrored ones; false when no range meets them.
template <bool Mirrored, class Cursor> bool seek_row(Cursor& S, int first, int last) {
    if constexpr (!Mirrored) {
        while (S.valid() && S.hi < first)
            S.forward();
        return S.valid() && S.lo <= last;
    } else {
        while (S.valid() && S.lo > last)
            S.back();
        return S.valid() && S.hi >= first;
    }
}

// Lays columns a .. b - 1 of the scratch over the row where they are drawn.
template <bool Dithered> void lay_scratch(uint8_t* row, int a, int b, uint32_t mask, uint32_t value) {
    const uint8_t* const T = scratch_pixels + scratch_slack;
    const uint8_t* const K = scratch_drawn + scratch_slack;
    auto group8 = [&](int j) {
        uint64_t t = plat_load_le64(T + j);
        const uint64_t m = plat_load_le64(K + j);
        if constexpr (Dithered) t = (t & wide(lanes_at(mask, row + j))) | wide(lanes_at(value, row + j));
        if (m != ~uint64_t(0)) t = (plat_load_le64(row + j) & ~m) | (t & m);
        plat_store_le64(row + j, t);
    };
    const int n = b - a;
    if (n >= 8) {
        int j = a;
        for (; j + 8 <= b; j += 8)
            group8(j);
        if (j < b) group8(b - 8);
    } else if (n >= 4) {
        auto group4 = [&](int j) {
            uint32_t t = plat_load_le32(T + j);
            const uint32_t m = plat_load_le32(K + j), d = plat_load_le32(row + j);
            if constexpr (Dithered) t = (t & lanes_at(mask, row + j)) | lanes_at(value, row + j);
            plat_store_le32(row + j, (d & ~m) | (t & m));
        };
        group4(a);
        group4(b - 4);
    } else {
        for (int j = a; j < b; ++j)
            if (K[j]) {
                uint8_t v = T[j];
                if constexpr (Dithered)
                    v = static_cast<uint8_t>((v & lane_byte(mask, row + j)) | lane_byte(value, row + j));
                row[j] = v;
            }
    }
}

// Cuts the frame's rows to the clip rows: false when nothing is left; else the first frame row s
// and the remaining row count.
bool clip_rows(int y, int& height, int& skipped) {
    const Parameters& P = parameters;
    const int top = std::max(P.clip_top, 0);
    const int bottom = y + height - 1;
    if (bottom < top || y > P.clip_bottom) return false;
    skipped = 0;
    if (y < top) {
        skipped = top - y;
        height -= skipped;
    }
    if (bottom > P.clip_bottom) height -= bottom - P.clip_bottom;
    return height > 0;
}

bool table_fits(size_t image_size, uint32_t offset, int rows) {
    return offset <= image_size && (image_size - offset) / 4 >= static_cast<size_t>(rows);
}

// The drawn extent of frame row margins on the surface; false for an empty row.
template <bool Mirrored> bool row_extent(const uint8_t* margins, int x, int w, int& first, int& last) {
    const int left = plat_load_le16(margins), right = plat_load_le16(margins + 2);
    if ((Mirrored ? right : left) & 0x8000) return false;
    first = x + (Mirrored ? right : left);
    last = x + w - 1 - (Mirrored ? left : right);
    return first <= last;
}

template <bool Mirrored, bool Dithered>
void draw_rows(const uint8_t* image, size_t image_size, int x, int first_row, int w, int h, int skipped,
               const uint8_t* commands, const uint8_t* outlines) {
    const Parameters& P = parameters;
    const uint8_t* end = image + image_size;
    const int clip_left = P.clip_left, clip_right = P.clip_right;
    for (int r = 0; r < h; ++r) {
        const int y = first_row + r;
        const VOK_Span_Node* start = Mirrored ? P.span_tails[y] : P.span_heads[y];
        if (!start) continue;
        const int fr = skipped + r;
        Row row;
        if (!row_extent<Mirrored>(outlines + 4 * static_cast<size_t>(fr), x, w, row.first, row.last))
            continue;
        const uint32_t offset = plat_load_le32(commands + 4 * static_cast<size_t>(fr));
        if (offset >= image_size) continue;
        if (clip_left <= row.first && row.last <= clip_right && start->first_x <= row.first &&
            row.last <= start->last_x) {
            // Inside one span and the clip columns: the row's run needs no span tests.
            row.pixels = P.rows[y];
            row.mask = Dithered ? P.dither_and[y & 3] : 0xFFFFFFFFu;
            row.value = Dithered ? P.dither_or[y & 3] : 0;
            const int width = row.last - row.first + 1;
            if (r + 1 < h) { // the next row is likely drawn at much the same columns
                const uint8_t* next = P.rows[y + 1];
                __builtin_prefetch(next + row.first, 1);
                __builtin_prefetch(next + row.last, 1);
            }
            int covered;
            if (width <= scratch_width &&
                scratch_row<Mirrored>(image + offset, end, row.pixels + row.first, width, covered)) {
                if constexpr (Mirrored)
                    lay_scratch<Dithered>(row.pixels + row.first, covered, width, row.mask, row.value);
                else
                    lay_scratch<Dithered>(row.pixels + row.first, 0, covered, row.mask, row.value);
            } else {
                No_Cursor none;
                decode_row<Mirrored, Dithered, false>(row, none, image + offset, end);
            }
            continue;
        }
        Span_Cursor S(start, clip_left, clip_right, Mirrored);
        if (!seek_row<Mirrored>(S, row.first, row.last)) continue;
        row.pixels = P.rows[y];
        row.mask = Dithered ? P.dither_and[y & 3] : 0xFFFFFFFFu;
        row.value = Dithered ? P.dither_or[y & 3] : 0;
        if (S.lo <= row.first && row.last <= S.hi) {
            No_Cursor none;
            decode_row<Mirrored, Dithered, false>(row, none, image + offset, end);
        } else {
            decode_row<Mirrored, Dithered, false>(row, S, image + offset, end);
        }
    }
}

template <bool Mirrored>
void draw_rows_masked(const uint8_t* image, size_t image_size, int x, int first_row, int w, int h,
                      int skipped, const uint8_t* commands, const uint8_t* outlines) {
    const Parameters& P = parameters;
    const VOK_Shape_Outline& mask = *P.mask;
    const uint8_t* end = image + image_size;
    for (int r = 0; r < h; ++r) {
        const int y = first_row + r;
        if (y < P.mask_top) continue;
        if (y > P.mask_bottom) break;
        const int mr = y - P.mask_top;
        if (mr >= static_cast<int>(mask.rows.size()) - 1) break;
        const int fr = skipped + r;
        Row row;
        if (!row_extent<Mirrored>(outlines + 4 * static_cast<size_t>(fr), x, w, row.first, row.last))
            continue;
        const uint32_t offset = plat_load_le32(commands + 4 * static_cast<size_t>(fr));
        if (offset >= image_size) continue;
        const VOK_Outline_Range* begin = mask.rows[mr] + 1;
        const VOK_Outline_Range* stop = begin;
        while (stop->first_x >= 0)
            ++stop;
        if (begin == stop) continue;
        Mask_Cursor S(begin, stop, P.mask_x, P.clip_left, P.clip_right, Mirrored);
        if (!seek_row<Mirrored>(S, row.first, row.last)) continue;
        row.pixels = P.rows[y];
        row.mask = 0xFFFFFFFFu;
        row.value = 0;
        decode_row<Mirrored, false, true>(row, S, image + offset, end);
    }
}

// The placement checks of every frame draw: false when nothing is to be drawn; else the first
// frame row drawn (skipped), the surface row it lands on (y) and the rows left (h).
bool place(int x, int& y, int w, int& h, int& skipped) {
    const Parameters& P = parameters;
    if (!P.rows || w <= 0 || h <= 0 || w > max_frame_extent || h > max_frame_extent) return false;
    if (x < -max_position || x > max_position || y < -max_position || y > max_position) return false;
    if (!clip_rows(y, h, skipped)) return false;
    if (x > P.clip_right || x + w - 1 < P.clip_left) return false;
    y += skipped;
    return true;
}

// The checks shared by both frame draws from the command stream.
bool prepare(const uint8_t* image, size_t image_size, int x, int& y, int w, int& h,
             uint32_t command_table_offset, uint32_t outline_table_offset, int& skipped) {
    if (!image || !place(x, y, w, h, skipped)) return false;
    return table_fits(image_size, command_table_offset, skipped + h) &&
           table_fits(image_size, outline_table_offset, skipped + h);
}

// ---- drawing from a frame's drawing form (shape_draw_form.h)

// Byte i of entry b is all ones when bit i of b is set: a mask byte of a segment widened to a group.
struct Bit_Expansion {
    uint64_t entry[256];
    constexpr Bit_Expansion() : entry() {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned i = 0; i < 8; ++i)
                if (b & (1u << i)) entry[b] |= uint64_t(0xFF) << (8 * i);
    }
};
constexpr Bit_Expansion bit_expansion;

// Eight bits of a form's mask (0: drawn, 1: player) from pixel i on.
inline unsigned mask_bits(const uint8_t* masks, size_t i, int which) {
    const uint8_t* m = masks + 2 * (i >> 3) + which;
    return ((m[0] | (unsigned(m[2]) << 8)) >> (i & 7)) & 0xFF;
}

// What a segment draw needs of the form.
struct Segment_Source {
    const uint8_t* pixels; // the segment's first pixel
    const uint8_t* masks;  // the form's masks
    size_t at;             // the segment's first pixel in the pool
};

// Lays segment columns i .. i + 7 over the 8 surface bytes from d: forward column i at d,
// mirrored column i at d + 7.
template <bool Mirrored, bool Dithered>
inline void lay_group(uint8_t* d, const uint8_t* src, unsigned drawn, unsigned player, uint64_t colour,
                      uint32_t mask, uint32_t value) {
    uint64_t v = plat_load_le64(src);
    uint64_t m = bit_expansion.entry[drawn];
    v |= colour & bit_expansion.entry[player];
    if constexpr (Mirrored) {
        v = __builtin_bswap64(v);
        m = __builtin_bswap64(m);
    }
    if constexpr (Dithered) v = (v & wide(lanes_at(mask, d))) | wide(lanes_at(value, d));
    if (m != ~uint64_t(0)) v = (plat_load_le64(d) & ~m) | (v & m);
    plat_store_le64(d, v);
}

// Lays a whole segment from column 0 in groups of 8, its padding included; origin is the surface
// position of column 0. The caller has checked that the padded groups lie inside the clip columns.
template <bool Mirrored, bool Dithered>
void lay_segment(uint8_t* row, int origin, const Segment_Source& s, int length, uint64_t colour,
                 uint32_t mask, uint32_t value) {
    const uint8_t* const pixels = s.pixels;
    const uint8_t* const masks = s.masks + 2 * (s.at >> 3);
    for (int g = 0; g * 8 < length; ++g) {
        uint8_t* d = Mirrored ? row + (origin - 8 * g - 7) : row + (origin + 8 * g);
        lay_group<Mirrored, Dithered>(d, pixels + 8 * g, masks[2 * g], masks[2 * g + 1], colour, mask, value);
    }
}

// Lays segment columns i .. i + k - 1 without touching a surface byte outside them; origin is the
// surface position of column 0. Runs of 8 or more end with a group that overlaps the one before:
// laying a column twice is harmless.
template <bool Mirrored, bool Dithered>
void lay_segment_part(uint8_t* row, int origin, const Segment_Source& s, int i, int k, uint64_t colour,
                      uint32_t mask, uint32_t value) {
    // Copies in locals: every pixel store may alias what a reference points at.
    const uint8_t* const pixels = s.pixels;
    const uint8_t* const masks = s.masks;
    const size_t first_bit = s.at;
    auto group = [=](int j) {
        uint8_t* d = Mirrored ? row + (origin - j - 7) : row + (origin + j);
        lay_group<Mirrored, Dithered>(d, pixels + j, mask_bits(masks, first_bit + size_t(j), 0),
                                      mask_bits(masks, first_bit + size_t(j), 1), colour, mask, value);
    };
    if (k >= 8) {
        int j = i;
        for (; j + 8 <= i + k; j += 8)
            group(j);
        if (j < i + k) group(i + k - 8);
        return;
    }
    for (int j = i; j < i + k; ++j) {
        const size_t b = s.at + size_t(j);
        if (!((masks[2 * (b >> 3)] >> (b & 7)) & 1)) continue;
        uint8_t* d = Mirrored ? row + (origin - j) : row + (origin + j);
        uint8_t v = pixels[j];
        if ((masks[2 * (b >> 3) + 1] >> (b & 7)) & 1) v = static_cast<uint8_t>(v | colour);
        if constexpr (Dithered) v = static_cast<uint8_t>((v & lane_byte(mask, d)) | lane_byte(value, d));
        *d = v;
    }
}

// Draws run columns j .. j + k - 1; d is the surface byte of column j.
template <bool Mirrored, bool Dithered>
void lay_run(const VOK_Shape_Draw_Form::Run& run, const uint8_t* data, uint8_t* d, int j, int k,
             uint32_t mask, uint32_t value) {
    const Parameters& P = parameters;
    uint32_t colour = run.colour == 2 ? P.player_colour_2 : P.player_colour_1;
    if (run.kind == ck_outline_1 || run.kind == ck_outline_2) {
        const bool second = run.kind == ck_outline_2;
        if (!(P.outline_flags & (second ? 2u : 1u))) return;
        colour = second ? P.outline_colour_2 : P.outline_colour_1;
    }
    lay_piece<Mirrored, Dithered>(run.kind, colour, data, d, j, k, mask, value);
}

template <bool Mirrored, bool Dithered>
void draw_form_rows(const VOK_Shape_Draw_Form& form, int x, int first_row, int h, int skipped) {
    using Form = VOK_Shape_Draw_Form;
    // Everything the loop reads is taken into locals first: the compiler must assume that every
    // pixel store may change what lies behind a pointer.
    const Parameters& P = parameters;
    const int clip_left = P.clip_left, clip_right = P.clip_right;
    uint8_t* const* const surface = P.rows;
    VOK_Span_Node* const* const heads = P.span_heads;
    VOK_Span_Node* const* const starts = Mirrored ? P.span_tails : P.span_heads;
    const uint32_t* const and_masks = P.dither_and;
    const uint32_t* const values = P.dither_or;
    const int w = form.width;
    const uint64_t colour = wide(P.player_colour_1);
    const uint8_t direction = Mirrored ? Form::mirrored : Form::forward;
    const Form::Row* const rows = form.rows.data() + skipped;
    const Form::Segment* const segments = form.segments.data();
    const Form::Run* const runs = form.runs.data();
    const uint8_t* const pool = form.pixels();
    const uint8_t* const masks = form.masks();
    // Surface column of frame column c.
    auto column = [x, w](int c) { return Mirrored ? x + w - 1 - c : x + c; };
    for (int r = 0; r < h; ++r) {
        const int y = first_row + r;
        const Form::Row fr = rows[r];
        const uint32_t segment_end = rows[r + 1].segment, run_end = rows[r + 1].run;
        if (fr.segment == segment_end && fr.run == run_end) continue;
        const VOK_Span_Node* start = starts[y];
        if (!start) continue;
        uint8_t* const pixels = surface[y];
        const uint32_t mask = Dithered ? and_masks[y & 3] : 0xFFFFFFFFu;
        const uint32_t value = Dithered ? values[y & 3] : 0;
        // The frame columns the row's pieces cover; both lists are in column order.
        int first = INT32_MAX, last = -1;
        if (fr.segment < segment_end) {
            const Form::Segment& end_segment = segments[segment_end - 1];
            first = segments[fr.segment].column;
            last = end_segment.column + end_segment.length - 1;
        }
        if (fr.run < run_end) {
            const Form::Run& end_run = runs[run_end - 1];
            first = std::min<int>(first, runs[fr.run].column);
            last = std::max(last, end_run.column + end_run.length - 1);
        }
        const int lo = Mirrored ? column(last) : column(first);
        const int hi = Mirrored ? column(first) : column(last);
        if (clip_left <= lo && hi <= clip_right && start->first_x <= lo && hi <= start->last_x) {
            // The whole row lies inside one span: no piece needs cutting.
            for (uint32_t i = fr.segment; i < segment_end; ++i) {
                const Form::Segment s = segments[i];
                const Segment_Source src{pool + s.at, masks, s.at};
                const int origin = column(s.column);
                const int padded = ((s.length + 7) & ~7) - 1; // the last column of the last group
                if (Mirrored ? origin - padded >= clip_left : origin + padded <= clip_right)
                    lay_segment<Mirrored, Dithered>(pixels, origin, src, s.length, colour, mask, value);
                else
                    lay_segment_part<Mirrored, Dithered>(pixels, origin, src, 0, s.length, colour, mask,
                                                         value);
            }
            for (uint32_t i = fr.run; i < run_end; ++i) {
                const Form::Run& run = runs[i];
                if (run.directions & direction)
                    lay_run<Mirrored, Dithered>(run, pool + run.at, pixels + column(run.column), 0,
                                                run.length, mask, value);
            }
            continue;
        }
        // Otherwise every piece is cut to each drawable range of the row: its spans inside the clip
        // columns and the row's own columns.
        for (const VOK_Span_Node* span = heads[y]; span; span = span->next) {
            const int a = std::max({span->first_x, clip_left, lo}),
                      b = std::min({span->last_x, clip_right, hi});
            if (span->first_x > std::min(clip_right, hi)) break;
            if (a > b) continue;
            // Columns i .. i + k - 1 of a piece at frame column c and length n that fall in a .. b.
            auto cut = [&](int c, int n, int& i, int& k) {
                const int p = column(c), q = Mirrored ? p - n + 1 : p + n - 1;
                const int from = std::max(a, std::min(p, q)), to = std::min(b, std::max(p, q));
                if (from > to) return false;
                i = Mirrored ? p - to : from - p;
                k = to - from + 1;
                return true;
            };
            int i, k;
            for (uint32_t n = fr.segment; n < segment_end; ++n) {
                const Form::Segment s = segments[n];
                if (!cut(s.column, s.length, i, k)) continue;
                const Segment_Source src{pool + s.at, masks, s.at};
                lay_segment_part<Mirrored, Dithered>(pixels, column(s.column), src, i, k, colour, mask,
                                                     value);
            }
            for (uint32_t n = fr.run; n < run_end; ++n) {
                const Form::Run& run = runs[n];
                if (!(run.directions & direction) || !cut(run.column, run.length, i, k)) continue;
                const int p = column(run.column);
                lay_run<Mirrored, Dithered>(run, pool + run.at, pixels + (Mirrored ? p - i : p + i), i, k,
                                            mask, value);
            }
        }
    }
}

} // namespace

void set_dither_masks(uint32_t and_even, uint32_t value_even, uint32_t and_odd, uint32_t value_odd) {
    parameters.dither_and[0] = parameters.dither_and[2] = and_even;
    parameters.dither_or[0] = parameters.dither_or[2] = value_even;
    parameters.dither_and[1] = parameters.dither_and[3] = and_odd;
    parameters.dither_or[1] = parameters.dither_or[3] = value_odd;
}

void set_dither_mask_table(const uint32_t table[8]) {
    for (int i = 0; i < 4; ++i) {
        parameters.dither_and[i] = table[i];
        parameters.dither_or[i] = table[4 + i];
    }
}

void set_default_dither_masks() {
    set_dither_masks(default_and_even, 0, default_and_odd, 0);
}

void set_surface(uint8_t** rows, VOK_Span_Node* const* span_heads, VOK_Span_Node* const* span_tails,
                 int clip_left, int clip_top, int clip_right, int clip_bottom) {
    parameters.rows = rows;
    parameters.span_heads = span_heads;
    parameters.span_tails = span_tails;
    parameters.clip_left = clip_left;
    parameters.clip_top = clip_top;
    parameters.clip_right = clip_right;
    parameters.clip_bottom = clip_bottom;
}

void set_player_colour(int colour) {
    parameters.player_colour = parameters.player_colour_1 = parameters.player_colour_2 = repeat4(colour);
}

void set_player_colours(int colour_1, int colour_2) {
    parameters.player_colour_1 = repeat4(colour_1);
    parameters.player_colour_2 = repeat4(colour_2);
}

int get_player_colour() {
    return static_cast<int>(parameters.player_colour & 0xFF);
}
int get_player_colour_1() {
    return static_cast<int>(parameters.player_colour_1 & 0xFF);
}
int get_player_colour_2() {
    return static_cast<int>(parameters.player_colour_2 & 0xFF);
}

void set_outline_colours(int colour_1, int colour_2) {
    parameters.outline_colour_1 = repeat4(colour_1);
    parameters.outline_colour_2 = repeat4(colour_2);
}

void set_outline_flags(int enable_1, int enable_2) {
    parameters.outline_flags = (enable_1 ? 1u : 0u) | (enable_2 ? 2u : 0u);
}

void set_shadow_table(const uint8_t* table) {
    parameters.shadow_table = table;
}
const uint8_t* get_shadow_table() {
    return parameters.shadow_table;
}

void fill_span(int x1, int x2, int y, int colour) {
    const Parameters& P = parameters;
    if (!P.rows || !P.span_heads || y < std::max(P.clip_top, 0) || y > P.clip_bottom) return;
    if (x1 > x2) std::swap(x1, x2);
    if (x2 < P.clip_left || x1 > P.clip_right) return;
    x1 = std::max(x1, P.clip_left);
    x2 = std::min(x2, P.clip_right);
    for (const VOK_Span_Node* s = P.span_heads[y]; s; s = s->next) {
        if (x2 < s->first_x) break;
        if (x1 > s->last_x) continue;
        const int a = std::max(x1, s->first_x), b = std::min(x2, s->last_x);
        fill_run<false>(P.rows[y] + a, b - a + 1, repeat4(static_cast<unsigned>(colour)));
        if (x2 <= s->last_x) break;
    }
}

void draw_frame(const uint8_t* image, size_t image_size, int x, int y, int width, int height,
                uint32_t command_table_offset, uint32_t outline_table_offset, int flags) {
    const Parameters& P = parameters;
    if (!P.span_heads || !P.span_tails) return;
    int skipped = 0;
    if (!prepare(image, image_size, x, y, width, height, command_table_offset, outline_table_offset, skipped))
        return;
    const uint8_t* commands = image + command_table_offset;
    const uint8_t* outlines = image + outline_table_offset;
    switch (flags & 3) {
    case 0:
        draw_rows<false, false>(image, image_size, x, y, width, height, skipped, commands, outlines);
        break;
    case draw_dithered:
        draw_rows<false, true>(image, image_size, x, y, width, height, skipped, commands, outlines);
        break;
    case draw_mirrored:
        draw_rows<true, false>(image, image_size, x, y, width, height, skipped, commands, outlines);
        break;
    default:
        draw_rows<true, true>(image, image_size, x, y, width, height, skipped, commands, outlines);
        break;
    }
}

void set_mask_spans(const VOK_Shape_Outline* outline, int x, int y) {
    parameters.mask = outline;
    parameters.mask_x = x;
    parameters.mask_top = y;
    parameters.mask_bottom =
        outline ? static_cast<int>(std::min<int64_t>(int64_t(y) + outline->height - 1, INT32_MAX)) : y - 1;
}

void draw_frame_masked(const uint8_t* image, size_t image_size, int x, int y, int width, int height,
                       uint32_t command_table_offset, uint32_t outline_table_offset, int flags) {
    const Parameters& P = parameters;
    if (!P.mask || P.mask->rows.empty()) return;
    int skipped = 0;
    if (!prepare(image, image_size, x, y, width, height, command_table_offset, outline_table_offset, skipped))
        return;
    if (y + height - 1 < P.mask_top || y > P.mask_bottom) return;
    const uint8_t* commands = image + command_table_offset;
    const uint8_t* outlines = image + outline_table_offset;
    if (flags & draw_mirrored)
        draw_rows_masked<true>(image, image_size, x, y, width, height, skipped, commands, outlines);
    else
        draw_rows_masked<false>(image, image_size, x, y, width, height, skipped, commands, outlines);
}

void draw_form(const VOK_Shape_Draw_Form& form, int x, int y, int flags) {
    const Parameters& P = parameters;
    if (!P.span_heads || !P.span_tails || form.rows.size() != size_t(form.height) + 1) return;
    int h = form.height, skipped = 0;
    if (!place(x, y, form.width, h, skipped)) return;
    switch (flags & 3) {
    case 0:
        draw_form_rows<false, false>(form, x, y, h, skipped);
        break;
    case draw_dithered:
        draw_form_rows<false, true>(form, x, y, h, skipped);
        break;
    case draw_mirrored:
        draw_form_rows<true, false>(form, x, y, h, skipped);
        break;
    default:
        draw_form_rows<true, true>(form, x, y, h, skipped);
        break;
    }
}

bool read_command(const uint8_t** stream, const uint8_t* end, Command* out) {
    unsigned kind;
    return next_command(stream, end, out, &kind);
}

int measure_command(const uint8_t** stream, const uint8_t* end) {
    const uint8_t* q = *stream;
    Command c;
    if (!read_command(&q, end, &c) || (c.byte & 0x0F) == 0x0F) return -1;
    *stream = q + c.data;
    return c.columns;
}

} // namespace VOK_SLP_Renderer
