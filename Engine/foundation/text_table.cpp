#include "Engine/foundation/text_table.h"

#include "Engine/foundation/resource_file.h"

#include <cstring>

namespace {
// Strips a leading quote and the cell's last character, then folds quote runs; in place, never
// beyond the cell's own bytes [begin, end).
char* finish_cell(char* begin, char* end) {
    if (begin < end && *begin == '"') {
        ++begin;
        if (begin < end)
            --end;
        *end = 0;
    }
    char* out = begin;
    char prev = 0;
    for (char* p = begin; p < end && *p; ++p) {
        const char c = *p;
        if (!(c == '"' && prev == '"'))
            *out++ = c;
        prev = c;
    }
    if (out < end)
        *out = 0;
    return begin;
}
} // namespace

VOK_Text_Table::VOK_Text_Table(const char* name, int32_t byte_count, const char* text) {
    if (name)
        std::strncpy(name_, name, sizeof name_ - 1);
    const size_t n = (text && byte_count > 0) ? static_cast<size_t>(byte_count) : 0;
    // One spare byte so the last cell's terminator is always inside the copy.
    text_.reset(new char[n + 1]);
    if (n)
        std::memcpy(text_.get(), text, n);
    text_[n] = 0;
    char* const buf = text_.get();
    size_t row_start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (buf[i] != '\r')
            continue;
        std::vector<char*> row;
        size_t cell_start = row_start;
        for (size_t j = row_start; j <= i; ++j) {
            if (buf[j] == '\t' || j == i) {
                buf[j] = 0;
                row.push_back(finish_cell(buf + cell_start, buf + j));
                cell_start = j + 1;
            }
        }
        rows_.push_back(std::move(row));
        // The byte after the carriage return (the line feed) is not part of the next row.
        row_start = i + 2;
        i = row_start - 1;
    }
}

VOK_Text_Table::~VOK_Text_Table() {
    clear();
}

void VOK_Text_Table::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    text_.reset();
}

VOK_Text_Table* VOK_Text_Table::load(const char* name, uint32_t resource_number) {
    int own = -1;
    int32_t size = 0;
    const uint8_t* data = VOK_Resource_File::load(RESOURCE_BINA, resource_number, &own, &size);
    if (!data)
        return nullptr;
    auto* table = new VOK_Text_Table(name, size, reinterpret_cast<const char*>(data));
    VOK_Resource_File::free_data(data, own);
    return table;
}

int VOK_Text_Table::cell_count(int row) const {
    return (row >= 0 && row < row_count()) ? static_cast<int>(rows_[static_cast<size_t>(row)].size()) : 0;
}

const char* VOK_Text_Table::cell(int row, int col) const {
    if (col < 0 || col >= cell_count(row))
        return "";
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}
