// The nine terrain drawing data readers: the first byte picks the file (mod 9), the rest replaces it
// in an otherwise valid set. Whatever is taken is then used as the terrain pass uses it, over a
// small map of every slope shape with blended neighbours and fog: edge spans into span lists, every
// blend mask in every mode, shading at every detail level, and the rows written into the template's
// command area. A file is taken exactly when it passes its checks, and nothing taken is read out
// of bounds.
#include "Engine/graphics/span_list.h"
#include "Engine/view/terrain_data.h"
#include "Engine/view/terrain_data_build.h"
#include "Engine/view/terrain_pass.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint8_t rgb[768];

const VOK_Terrain_Data_Files& valid() {
    static const VOK_Terrain_Data_Files files = [] {
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = uint8_t(i);
            rgb[3 * i + 1] = uint8_t(i * 5);
            rgb[3 * i + 2] = uint8_t(255 - i);
        }
        return build_terrain_data_files(rgb);
    }();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const VOK_Terrain_Data_Files& ok = valid();
    const int pick = data[0] % 9;
    const std::vector<uint8_t> replaced(data + 1, data + size);
    VOK_Terrain_Data d;
    d.load([&](const char* name, std::vector<uint8_t>& out) {
        for (int i = 0; i < 9; ++i)
            if (std::strcmp(name, VOK_Terrain_Data::file_names[i]) == 0) {
                out = i == pick ? replaced : ok.files[i];
                return true;
            }
        return false;
    });

    // A 5 x 5 map: slope (c * 5 + r) % 17, terrains by column, row 0 unseen, column 4 unexplored.
    VOK_Span_List normal(256, 256), fog(256, 256);
    normal.set_clip(0, 0, 255, 255);
    fog.set_clip(0, 0, 255, 255);
    auto seen = [](int c, int r) -> uint32_t { return (r == 0 ? 0u : 1u) | (c == 4 ? 0u : 2u); };
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 5; ++r) {
            const int slope = (c * 5 + r) % 17;
            const int visible = view_edge_shape(c, r, 5, 5, 1u, 0, seen);
            const int black = view_edge_shape(c, r, 5, 5, 2u, 1, seen);
            normal.add_span_table(d.normal_part(slope, visible), c * 20, r * 20);
            fog.add_span_table(d.fog_part(slope, visible), c * 20, r * 20);
            normal.remove_span_table(d.black_part(slope, black), c * 20, r * 20);
            fog.remove_span_table(d.black_part(slope, black), c * 20, r * 20);
        }

    if (!d.has_blend_data()) return 0;
    const VOK_Tile_Template* flat = d.tile_template(0);
    if (!flat || flat->height != terrain_tile_rows) std::abort();
    std::vector<uint8_t> base(terrain_tile_pixels, 3), nb(terrain_tile_pixels, 250), out(terrain_tile_pixels);
    for (int mode = 0; mode < terrain_blend_modes; ++mode)
        for (int mask = 1; mask < 256; mask += 37)
            view_blend_pixels(d, mode, mask, mask & 3, base.data(), nb.data(), rgb, out.data());
    std::vector<uint8_t> area(size_t(flat->data_size));
    view_write_rows(*flat, out.data(), area.data());

    std::vector<uint8_t> source(size_t(flat->data_size), 9);
    uint8_t shade[9 * 256] = {};
    for (int slope = 1; slope < terrain_slope_count; ++slope) {
        const VOK_Tile_Template* t = d.tile_template(slope);
        if (!t) continue;
        size_t pixels = 0;
        for (int r = 0; r < t->height; ++r)
            pixels += size_t(t->row_pixels(r));
        std::vector<uint8_t> shaded(pixels);
        const int neighbours[8] = {0, slope, -1, 3, 0, 13, 14, 0};
        for (int detail = 0; detail < 4; ++detail)
            if (view_shade_pixels(d, slope, detail, neighbours, source.data(), source.size(), rgb, shade,
                                  shaded.data())) {
                std::vector<uint8_t> rows(size_t(t->data_size));
                view_write_rows(*t, shaded.data(), rows.data());
            }
    }
    return 0;
}
