#include "Engine/graphics/shape_renderer.h"

#include "Engine/graphics/shape.h"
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

// Decodes one row. Outline_Only draws nothing but the outline commands (the masked draw).
template <bool Mirrored, bool Dithered, bool Outline_Only, class Cursor>
void decode_row(const Row& row, Cursor& S, const uint8_t* q, const uint8_t* end) {
    const Parameters& P = parameters;
    const uint32_t mask = row.mask, value = row.value;
    uint32_t colour = P.player_colour_1;
    uint32_t effective = Dithered ? ((colour & mask) | value) : colour;
    int p = Mirrored ? row.last : row.first;
    auto advance = [&](int n) {
        if constexpr (Mirrored)
            p -= n;
        else
            p += n;
    };
    auto past_extent = [&]() { return Mirrored ? p < row.first : p > row.last; };
    auto copy_op = [&](const uint8_t* src) {
        return [src, mask, value](uint8_t* d, int j, int n) {
            copy_run<Mirrored, Dithered ? copy_masked : copy_plain>(d, src + j, n, mask, value);
        };
    };
    auto fill_op = [](uint32_t word) {
        return [word](uint8_t* d, int, int n) { fill_run<Dithered>(leftmost<Mirrored>(d, n), n, word); };
    };
    // The fill word of a colour byte: the byte in all lanes, dithered through the row's lanes.
    auto fill_word = [&](unsigned c) { return Dithered ? (repeat4(c) & mask) | value : repeat4(c); };
    // Reads the count of the runs whose count is b >> 4 or, when that is 0, the next byte.
    auto short_count = [&](unsigned b, int& n) {
        n = static_cast<int>(b >> 4);
        if (n == 0) {
            if (q >= end) return false;
            n = *q++;
        }
        return true;
    };

    for (;;) {
        if (q >= end) return;
        const unsigned b = *q++;
        int n;
        switch (b & 0x0F) {
        case 0x0:
        case 0x4:
        case 0x8:
        case 0xC:
        case 0x2:
            if ((b & 0x0F) == 0x2) {
                if (q >= end) return;
                n = static_cast<int>(((b >> 4) << 8) | *q++);
            } else {
                n = static_cast<int>(b >> 2);
            }
            if (end - q < n) return;
            if constexpr (!Outline_Only) {
                if (!emit<Mirrored>(row, S, p, n, copy_op(q))) return;
            }
            q += n;
            advance(n);
            break;
        case 0x1:
        case 0x5:
        case 0x9:
        case 0xD:
            advance(static_cast<int>(b >> 2));
            if (past_extent()) return;
            break;
        case 0x3:
            if (q >= end) return;
            advance(static_cast<int>(((b >> 4) << 8) | *q++));
            if (past_extent()) return;
            break;
        case 0x6:
            if (!short_count(b, n) || end - q < n) return;
            if constexpr (!Outline_Only) {
                const uint8_t* src = q;
                bool go;
                if constexpr (Dithered)
                    go = emit<Mirrored>(row, S, p, n, [src, mask, effective](uint8_t* d, int j, int k) {
                        copy_run<Mirrored, copy_masked>(d, src + j, k, mask, effective);
                    });
                else
                    go = emit<Mirrored>(row, S, p, n, [src, effective](uint8_t* d, int j, int k) {
                        copy_run<Mirrored, copy_or>(d, src + j, k, 0, effective);
                    });
                if (!go) return;
            }
            q += n;
            advance(n);
            break;
        case 0x7:
        case 0xA: {
            if (!short_count(b, n) || q >= end) return;
            const unsigned c = *q++;
            if constexpr (!Outline_Only) {
                uint32_t word;
                if ((b & 0x0F) == 0x7)
                    word = fill_word(c);
                else
                    word = Dithered ? (repeat4(c) & mask) | effective : repeat4(c) | effective;
                if (!emit<Mirrored>(row, S, p, n, fill_op(word))) return;
            }
            advance(n);
            break;
        }
        case 0xB:
            if (!short_count(b, n)) return;
            if constexpr (!Outline_Only) {
                if (const uint8_t* table = P.shadow_table) {
                    if (!emit<Mirrored>(row, S, p, n, [table, mask, value](uint8_t* d, int, int k) {
                            shadow_run<Dithered>(leftmost<Mirrored>(d, k), k, table, mask, value);
                        }))
                        return;
                }
            }
            advance(n);
            if (past_extent()) return;
            break;
        case 0xF:
            return;
        default: // 0xE: the extended commands
            switch (b) {
            case 0x0E:
            case 0x1E:
                if ((b == 0x0E) == Mirrored) { // the next command is not for this direction
                    n = measure_command(&q, end);
                    if (n < 0) return;
                    advance(n);
                    if (past_extent()) return;
                }
                break;
            case 0x2E:
            case 0x3E:
                colour = b == 0x2E ? P.player_colour_1 : P.player_colour_2;
                effective = Dithered ? ((colour & mask) | value) : colour;
                break;
            case 0x4E:
            case 0x5E:
            case 0x6E:
            case 0x7E: {
                n = 1;
                if (b & 0x10) {
                    if (q >= end) return;
                    n = *q++;
                }
                const bool second = b >= 0x6E;
                if (P.outline_flags & (second ? 2u : 1u)) {
                    const uint32_t c = second ? P.outline_colour_2 : P.outline_colour_1;
                    const uint32_t word = Outline_Only ? c : (Dithered ? (c & mask) | value : c);
                    if (!emit<Mirrored>(row, S, p, n, fill_op(word))) return;
                }
                advance(n);
                if (past_extent()) return;
                break;
            }
            case 0x8E: {
                if (q >= end) return;
                const int m = *q++;
                if (end - q < m) return;
                n = m ? 2 * m - 1 : 0;
                if constexpr (!Outline_Only) {
                    const uint8_t* src = q;
                    // Data byte i goes to the run's column 2i; the odd columns keep their pixels.
                    if (!emit<Mirrored>(row, S, p, n, [src, mask, value](uint8_t* d, int j, int k) {
                            for (int i = j & 1; i < k; i += 2) {
                                uint8_t* at = Mirrored ? d - i : d + i;
                                const uint8_t v = src[(j + i) >> 1];
                                *at = Dithered ? static_cast<uint8_t>((v & lane_byte(mask, at)) |
                                                                      lane_byte(value, at))
                                               : v;
                            }
                        }))
                        return;
                }
                q += m;
                advance(n);
                break;
            }
            default: // no count can be had from an invalid command: the row ends
                return;
            }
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
enum Scratch_Kind : uint8_t {
    sk_copy,
    sk_skip,
    sk_player,
    sk_fill,
    sk_player_fill,
    sk_outline_1,
    sk_outline_2,
    sk_shadow,
    sk_other, // read further: long runs, shadow, the extended commands, end of row
};
// Per kind: the data bytes taken as pixels, the first data byte taken in all lanes, drawn or not,
// and the data bytes passed over (all n, or 1).
constexpr uint64_t all = ~uint64_t(0);
constexpr uint64_t kind_data[8] = {all, 0, all, 0, 0, 0, 0, 0};
constexpr uint64_t kind_fill[8] = {0, 0, 0, all, all, 0, 0, 0};
constexpr uint64_t kind_drawn[8] = {all, 0, all, all, all, all, all, all};
constexpr int kind_data_n[8] = {-1, 0, -1, 0, 0, 0, 0, 0};
constexpr int kind_data_1[8] = {0, 0, 0, 1, 1, 0, 0, 0};

// The common commands decoded by one look-up of their byte: count (bits 0-7), bytes taken
// including the command byte (8-15), kind (16-23). Bit 31 marks the others: runs longer than one
// 16-byte group, counts in the next byte, shadows, the extended commands and the end of row.
constexpr uint32_t scratch_other = 1u << 31;
struct Scratch_Table {
    uint32_t entry[256];
    constexpr Scratch_Table() : entry() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned kind = sk_other, n = 0, data = 0;
            switch (b & 0x0F) {
            case 0x0: case 0x4: case 0x8: case 0xC: kind = sk_copy; n = b >> 2; data = n; break;
            case 0x1: case 0x5: case 0x9: case 0xD: kind = sk_skip; n = b >> 2; break;
            case 0x6: kind = sk_player; n = b >> 4; data = n; break;
            case 0x7: kind = sk_fill; n = b >> 4; data = 1; break;
            case 0xA: kind = sk_player_fill; n = b >> 4; data = 1; break;
            default: break;
            }
            const bool counted_next = (b & 0x0F) >= 0x6 && n == 0;
            entry[b] = kind == sk_other || n > 16 || counted_next ? scratch_other
                                                                   : n | ((1 + data) << 8) | (kind << 16);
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
    uint64_t kind_or[8] = {0, 0, colour_1, 0, colour_1, wide(P.outline_colour_1), wide(P.outline_colour_2), 0};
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
        ++q;
        const unsigned t = b & 0x0F;
        unsigned k;
        int n;
        switch (t) {
        case 0x0: case 0x4: case 0x8: case 0xC:
            n = static_cast<int>(b >> 2);
            k = sk_copy;
            break;
        case 0x1: case 0x5: case 0x9: case 0xD:
            n = static_cast<int>(b >> 2);
            k = sk_skip;
            break;
        case 0x2:
        case 0x3:
            n = static_cast<int>(((b >> 4) << 8) | *q++);
            k = t == 0x2 ? sk_copy : sk_skip;
            break;
        case 0x6:
        case 0x7:
        case 0xA:
        case 0xB:
            n = static_cast<int>(b >> 4);
            if (n == 0) n = *q++;
            k = t == 0x6 ? sk_player : t == 0x7 ? sk_fill : t == 0xA ? sk_player_fill : shadow ? sk_shadow : sk_skip;
            break;
        case 0xF:
            covered = Mirrored ? i + 1 : i;
            return true;
        default:
            if (b == 0x2E || b == 0x3E) {
                kind_or[sk_player] = kind_or[sk_player_fill] = b == 0x2E ? colour_1 : colour_2;
                continue;
            }
            if (b < 0x4E || b > 0x7E) return false;
            n = 1;
            if (b & 0x10) n = *q++;
            k = (outline_flags & (b >= 0x6E ? 2u : 1u)) ? (b >= 0x6E ? sk_outline_2 : sk_outline_1) : sk_skip;
            break;
        }
        const uint64_t data = kind_data[k];
        if (data && end - q < n + 16) return false;
        const int room = Mirrored ? i + 1 : w - i;
        const int nw = std::min(n, room);
        group(k, q, 0);
        for (int j = 16; j < nw; j += 16)
            group(k, data ? q + j : q, j);
        if (k == sk_shadow) {
            for (int j = 0; j < nw; ++j) {
                const int c = Mirrored ? i - j : i + j;
                T[c] = shadow[row[c]];
            }
        }
        q += (n & kind_data_n[k]) + kind_data_1[k];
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

// The checks shared by both frame draws; false when nothing is to be drawn.
bool prepare(const uint8_t* image, size_t image_size, int x, int& y, int w, int& h,
             uint32_t command_table_offset, uint32_t outline_table_offset, int& skipped) {
    const Parameters& P = parameters;
    if (!image || !P.rows || w <= 0 || h <= 0 || w > max_frame_extent || h > max_frame_extent) return false;
    if (x < -max_position || x > max_position || y < -max_position || y > max_position) return false;
    if (!clip_rows(y, h, skipped)) return false;
    if (x > P.clip_right || x + w - 1 < P.clip_left) return false;
    if (!table_fits(image_size, command_table_offset, skipped + h) ||
        !table_fits(image_size, outline_table_offset, skipped + h))
        return false;
    y += skipped;
    return true;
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

bool read_command(const uint8_t** stream, const uint8_t* end, Command* out) {
    const uint8_t* q = *stream;
    if (q >= end) return false;
    const unsigned b = *q++;
    int n = 0;
    size_t data = 0;
    auto next = [&](int& v) {
        if (q >= end) return false;
        v = *q++;
        return true;
    };
    switch (b & 0x0F) {
    case 0x0:
    case 0x4:
    case 0x8:
    case 0xC:
        n = static_cast<int>(b >> 2);
        data = static_cast<size_t>(n);
        break;
    case 0x1:
    case 0x5:
    case 0x9:
    case 0xD:
        n = static_cast<int>(b >> 2);
        break;
    case 0x2:
    case 0x3:
        if (!next(n)) return false;
        n |= static_cast<int>((b >> 4) << 8);
        if ((b & 0x0F) == 0x2) data = static_cast<size_t>(n);
        break;
    case 0x6:
    case 0x7:
    case 0xA:
    case 0xB:
        n = static_cast<int>(b >> 4);
        if (n == 0 && !next(n)) return false;
        data = (b & 0x0F) == 0x6 ? static_cast<size_t>(n) : (b & 0x0F) == 0xB ? 0 : 1;
        break;
    case 0xF:
        break; // end of row
    default:
        switch (b) {
        case 0x0E:
        case 0x1E:
        case 0x2E:
        case 0x3E:
            break;
        case 0x4E:
        case 0x6E:
            n = 1;
            break;
        case 0x5E:
        case 0x7E:
            if (!next(n)) return false;
            break;
        case 0x8E: {
            int m = 0;
            if (!next(m)) return false;
            n = m ? 2 * m - 1 : 0;
            data = static_cast<size_t>(m);
            break;
        }
        default:
            return false;
        }
    }
    if (static_cast<size_t>(end - q) < data) return false;
    *stream = q;
    *out = Command{b, n, data};
    return true;
}

int measure_command(const uint8_t** stream, const uint8_t* end) {
    const uint8_t* q = *stream;
    Command c;
    if (!read_command(&q, end, &c) || (c.byte & 0x0F) == 0x0F) return -1;
    *stream = q + c.data;
    return c.columns;
}

} // namespace VOK_SLP_Renderer
