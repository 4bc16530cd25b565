/*
 * Builds index-to-index colour tables and the records that carry them. Both the shadow table and
 * the tint table hold one replacement palette index per palette entry, the first read from text,
 * the second found by searching the palette. The text constructor only fills the numeric fields
 * and leaves table null, while the blend constructor allocates the table and keeps the numeric
 * fields at their defaults.
 */
#include "Engine/graphics/color_remap.h"

#include "Engine/graphics/draw_area.h"
#include "Engine/graphics/file_bytes.h"
#include "Engine/graphics/palette.h"

#include <cstdlib>
#include <cstring>
#include <vector>

bool read_shadow_table(uint8_t table[256]) {
    std::memset(table, 0, 256);
    std::vector<uint8_t> text;
    if (!read_file_bytes("data\\shadow.col", text, size_t(1) << 20)) return false;
    // Line i gives entry i: one number read from the first 30 characters of the line.
    size_t pos = 0;
    // Running out of text ends the loop early, and the entries not reached keep the 0 from the
    // memset.
    for (int i = 0; i < 256 && pos < text.size(); ++i) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\n')
            ++end;
        char line[31];
        const size_t n = std::min<size_t>(end - pos, 30);
        std::memcpy(line, text.data() + pos, n);
        line[n] = 0;
        // A line without a number gives 0, and the cast keeps only the low 8 bits, so 257 would be
        // stored as 1.
        table[i] = static_cast<uint8_t>(std::strtol(line, nullptr, 10));
        pos = end + 1;
    }
    return true;
}

VOK_Color_Remap::VOK_Color_Remap(std::FILE* text_file, int id_in) : id(id_in) {
    // Zeroed first because fscanf stops at the first item it can't read, so a short line leaves
    // the rest 0, not the -1 of the member defaults.
    int v[8] = {};
    if (text_file)
        std::fscanf(text_file, "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7]);
    player_colour = v[0];
    outline_colour = v[1];
    third = v[2];
    fourth = v[3];
    map_colour = v[4];
    sixth = v[5];
    seventh = v[6];
    kind = v[7];
    further[0] = further[1] = 0;
    std::memset(bytes, 0, sizeof bytes);
}

VOK_Color_Remap::VOK_Color_Remap(VOK_Draw_Area* area, int percentage, const uint8_t* colour,
                                 const PALETTEENTRY* source) {
    PALETTEENTRY src[256];
    if (source)
        std::memcpy(src, source, sizeof src);
    else if (area)
        area->get_palette(src);
    else
        std::memset(src, 0, sizeof src);
    const uint32_t c = colour ? (colour[0] | (colour[1] << 8) | (colour[2] << 16)) : 0;
    PALETTEENTRY tint[256];
    blend_palette(src, tint, c, percentage, -1, -1);
    table_storage_ = std::make_unique<uint8_t[]>(256);
    table = table_storage_.get();
    for (int i = 0; i < 256; ++i) {
        int best = 0;
        // Distances are squared: 81 off in all three channels gives 19683 and can match, 82 gives
        // 20172 and can't. The strict comparison below lets the lowest index win a tie.
        int best_d = 20000; // nothing at this distance or beyond is taken
        for (int j = 0; j < 256; ++j) {
            const int dr = src[j].peRed - tint[i].peRed;
            const int dg = src[j].peGreen - tint[i].peGreen;
            const int db = src[j].peBlue - tint[i].peBlue;
            const int d = dr * dr + dg * dg + db * db;
            if (d < best_d) {
                best_d = d;
                best = j;
            }
        }
        table[i] = static_cast<uint8_t>(best);
    }
}

VOK_Color_Remap::~VOK_Color_Remap() = default;
