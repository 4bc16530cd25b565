// Pictures and palettes kept as 'bina' resources of the open archives.
#include "Engine/graphics/dib.h"
#include "Engine/graphics/palette.h"

std::unique_ptr<VOK_DIB> load_dib_resource(int) { return nullptr; }
