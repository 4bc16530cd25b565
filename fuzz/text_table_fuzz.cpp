// Builds a text table from arbitrary bytes and reads every cell.
#include "Engine/foundation/text_table.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VOK_Text_Table table("fuzz", static_cast<int32_t>(size), reinterpret_cast<const char*>(data));
    size_t total = 0;
    for (int r = 0; r < table.row_count(); ++r)
        for (int c = 0; c < table.cell_count(r); ++c)
            total += std::strlen(table.cell(r, c));
    // Cells are pieces of the text: together never longer than it.
    if (total > size)
        std::abort();
    return 0;
}
