// Reads a text palette from arbitrary bytes; a palette that comes back has 1 to 256 entries.
#include "Engine/graphics/palette.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int system_colours = 0; system_colours < 2; ++system_colours) {
        HPALETTE p = parse_palette_text(data, size, system_colours);
        if (!p) continue;
        const int n = plat_palette_size(p);
        if (n < 1 || n > 256) std::abort();
        PALETTEENTRY e[256];
        plat_get_palette_entries(p, 0, 256, e);
        plat_delete_palette(p);
    }
    return 0;
}
