#pragma once
// Builds resource archive files (the layout is described in resource_file.h). The content
// builder and the archive tool use it; each (type, number) pair may be added once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class VOK_Resource_Writer {
  public:
    // false when that (type, number) pair is already present (the archive is left unchanged).
    bool add(uint32_t type, uint32_t number, const void* data, size_t size);
    bool add(uint32_t type, uint32_t number, std::vector<uint8_t> data);
    bool contains(uint32_t type, uint32_t number) const;
    size_t count() const { return items_.size(); }

    // The whole archive file: types in the order their first resource was added, each type's
    // entries sorted by number (unsigned), data after the directory in the same order. false
    // when the archive would not fit the format's 32-bit offsets and signed sizes.
    bool build(std::vector<uint8_t>& out, const char* archive_tag = "tkvf",
               const char* version = "1.00") const;
    // Builds and writes to a Windows-style path (through a temporary file renamed over the
    // target, so a failure never leaves a half-written archive); false on failure.
    bool write(const char* path, const char* archive_tag = "tkvf", const char* version = "1.00") const;

  private:
    struct Item {
        uint32_t type;
        uint32_t number;
        std::vector<uint8_t> data;
    };
    std::vector<Item> items_;
    std::set<std::pair<uint32_t, uint32_t>> keys_;
};
