#pragma once
// A tab-separated text table: rows end at carriage returns (the line feed after one is
// skipped; text after the last carriage return is not a row), cells end at tabs. A cell that
// starts with a double quote loses it and its last character; a run of double quotes inside a
// cell becomes one.
#include <cstdint>
#include <memory>
#include <vector>

class VOK_Text_Table {
  public:
    // Builds the table from byte_count bytes of text (copied). The name is cut to 12 characters.
    VOK_Text_Table(const char* name, int32_t byte_count, const char* text);
    virtual ~VOK_Text_Table();
    VOK_Text_Table(const VOK_Text_Table&) = delete;
    VOK_Text_Table& operator=(const VOK_Text_Table&) = delete;

    // A new table from the 'bina' archive resource of that number, or null when it is missing.
    static VOK_Text_Table* load(const char* name, uint32_t resource_number);
    // Frees every row and the text (the destructor runs it).
    void clear();

    const char* name() const { return name_; }
    int row_count() const { return static_cast<int>(rows_.size()); }
    int cell_count(int row) const;
    // Row r, cell c as a zero-terminated text; "" for a cell the table does not have.
    const char* cell(int row, int col) const;

  private:
    char name_[13] = {};
    std::vector<std::vector<char*>> rows_;
    std::unique_ptr<char[]> text_;
};
