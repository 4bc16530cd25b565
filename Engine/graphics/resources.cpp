// Pictures and palettes kept as 'bina' resources of the open archives.
#include "Engine/foundation/resource_file.h"
#include "Engine/graphics/dib.h"
#include "Engine/graphics/palette.h"

#include <vector>

namespace {
// A private copy of a 'bina' resource; false when no open archive holds it.
bool load_bina(int resource_id, std::vector<uint8_t>& out) {
    int own = -1;
    int32_t size = 0;
    const uint8_t* p =
        VOK_Resource_File::load(RESOURCE_BINA, static_cast<uint32_t>(resource_id), &own, &size);
    if (!p) return false;
    out.assign(p, p + (size > 0 ? size : 0));
    VOK_Resource_File::free_data(p, own);
    return true;
}
} // namespace

std::unique_ptr<VOK_DIB> load_dib_resource(int resource_id) {
    std::vector<uint8_t> bytes;
    if (!load_bina(resource_id, bytes)) return nullptr;
    return read_dib(bytes.data(), bytes.size());
}

HPALETTE read_palette_resource(int resource_id, int system_colours_flag) {
    std::vector<uint8_t> text;
    if (!load_bina(resource_id, text)) return nullptr;
    return parse_palette_text(text.data(), text.size(), system_colours_flag);
}
