// Builds a text table from arbitrary bytes and reads every cell. The cells, written back the one
// plain way (tabs between cells, CR LF after each row, a cell that starts with a quote wrapped in
// quotes), must read as the same table, and that text must write back to the same bytes.
#include "Engine/foundation/text_table.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::vector<std::string>>;

Cells cells_of(const std::string& text) {
    VOK_Text_Table table("fuzz", static_cast<int32_t>(text.size()), text.data());
    Cells out(static_cast<size_t>(table.row_count()));
    for (int r = 0; r < table.row_count(); ++r)
        for (int c = 0; c < table.cell_count(r); ++c)
            out[static_cast<size_t>(r)].push_back(table.cell(r, c));
    return out;
}

std::string written(const Cells& cells) {
    std::string out;
    for (const auto& row : cells) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) out += '\t';
            // The reader drops a leading quote and the cell's last character.
            out += !row[c].empty() && row[c][0] == '"' ? '"' + row[c] + '"' : row[c];
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Cells cells = cells_of(std::string(reinterpret_cast<const char*>(data), size));
    size_t total = 0;
    for (const auto& row : cells) {
        if (row.empty()) std::abort(); // every row has at least one cell
        for (const std::string& cell : row)
            total += cell.size();
    }
    // Cells are pieces of the text: together never longer than it.
    if (total > size) std::abort();
    const std::string text = written(cells);
    if (cells_of(text) != cells) std::abort();
    if (written(cells_of(text)) != text) std::abort();
    return 0;
}
