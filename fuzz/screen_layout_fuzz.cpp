// The game screen's layout table from arbitrary text at an arbitrary width: the reader refuses with a
// named row or reads every rectangle, never reading outside the table; a table it reads has no
// negative size and a chat spacing above 0.
#include "Engine/foundation/text_table.h"
#include "Game/gamescreen/screen_layout.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = 600 + (data[0] | (data[1] << 8)) % 1200;
    VOK_Text_Table table("screen_coords", int32_t(size - 2), reinterpret_cast<const char*>(data + 2));
    MORAK_Screen_Layout l;
    std::string error;
    const bool ok = morak_read_screen_layout(table, width, &l, error);
    if (ok != error.empty()) __builtin_trap();
    if (ok) {
        if (l.rows[31].y <= 0) __builtin_trap();
        for (int r = MORAK_Screen_Layout::first_rect_row; r <= MORAK_Screen_Layout::last_rect_row; ++r)
            if (l.rows[r].w < 0 || l.rows[r].h < 0) __builtin_trap();
    }
    return 0;
}
