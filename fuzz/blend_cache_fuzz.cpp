// Reads arbitrary bytes as a translucency cache file's body, from memory: the tables are taken
// exactly when the body decodes to the float and the 20 tables, and nothing else is ever taken.
#include "Engine/graphics/draw_area.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VOK_Draw_Area area("fuzz", 0);
    const bool ok = area.load_translucency_tables_from(data, size);
    if (ok != !area.blend_tables.empty()) std::abort();
    if (ok && area.blend_tables.size() != 20u * 65536) std::abort();
    return 0;
}
